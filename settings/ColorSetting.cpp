/*
 * Turns the colour into the text SettingsFile keeps and back; store() compares with what read()
 * loaded, so read() comes first.
 */
#include "ColorSetting.h"

namespace {

// The colour filter's key in the settings table.
const char *const colorKey = "Color";

} // namespace

QColor ColorSetting::read()
{
    m_file.read();
    return QColor(m_file.text(colorKey));
}

bool ColorSetting::store(const QColor &color)
{
    const QColor stored(m_file.text(colorKey));
    // name() makes red and #ff0000 equal; validity is compared too, since an invalid colour is
    // also named #000000.
    if (m_file.found() && stored.isValid() == color.isValid() && stored.name() == color.name())
        return true;
    return m_file.store(colorKey, color.name());
}

QStringList ColorSetting::places() const
{
    QStringList places;
    if (!m_file.besideProgramPath().isEmpty())
        places.append(m_file.besideProgramPath());
    if (!m_file.perUserPath().isEmpty())
        places.append(m_file.perUserPath());
    return places;
}
