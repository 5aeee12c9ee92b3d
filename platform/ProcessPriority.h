#pragma once

// How much of the machine the program claims. A screen saver runs while its user is away,
// which is exactly when their long jobs run (a build, a render, an export); the saver and
// the preview therefore draw below normal priority and leave those jobs the processor. The
// settings dialog, which a person is using, keeps normal priority.
namespace ProcessPriority {

// Puts the whole process below normal priority: the threads running now and every thread
// made later, such as the graphics driver's workers. Called before the first OpenGL context
// exists, so that the driver's threads start low. Never raises a priority that a host has
// already set lower.
void yieldToOtherWork();

} // namespace ProcessPriority
