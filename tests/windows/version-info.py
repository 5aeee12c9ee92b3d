#!/usr/bin/env python3
"""Reads a Windows version resource (VS_VERSIONINFO, as extracted raw by
wrestool -x --raw -t16) and prints it as lines of text:

    FileVersion=a.b.c.d        (numeric, from the fixed file info)
    ProductVersion=a.b.c.d     (numeric)
    String:<table>:<key>=<value>
    Translation=<language hex>,<codepage hex>
"""
import struct
import sys


def align4(offset):
    return (offset + 3) & ~3


def read_node(data, offset):
    """Returns (key, value_bytes, value_type, children_list, end)."""
    length, value_length, value_type = struct.unpack_from('<HHH', data, offset)
    if length < 6 or offset + length > len(data):
        raise ValueError('bad node length %d at %d' % (length, offset))
    end = offset + length
    pos = offset + 6
    key_end = pos
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[pos:key_end].decode('utf-16-le')
    pos = align4(key_end + 2)
    size = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + size]
    pos = align4(pos + size)
    children = []
    while pos < end:
        child = read_node(data, pos)
        children.append(child)
        pos = align4(child[4])
    return key, value, value_type, children, end


def text(value):
    s = value.decode('utf-16-le')
    return s.split('\0', 1)[0]


def main():
    data = open(sys.argv[1], 'rb').read() if len(sys.argv) > 1 else sys.stdin.buffer.read()
    key, value, _, children, _ = read_node(data, 0)
    if key != 'VS_VERSION_INFO':
        raise SystemExit('not a version resource: %r' % key)
    if len(value) >= 52:
        sig, _, fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from('<IIIIII', value, 0)
        if sig != 0xFEEF04BD:
            raise SystemExit('bad fixed file info signature')
        print('FileVersion=%d.%d.%d.%d' % (fv_ms >> 16, fv_ms & 0xFFFF, fv_ls >> 16, fv_ls & 0xFFFF))
        print('ProductVersion=%d.%d.%d.%d' % (pv_ms >> 16, pv_ms & 0xFFFF, pv_ls >> 16, pv_ls & 0xFFFF))
    for ckey, _, _, cchildren, _ in children:
        if ckey == 'StringFileInfo':
            for table, _, _, strings, _ in cchildren:
                for skey, svalue, _, _, _ in strings:
                    print('String:%s:%s=%s' % (table, skey, text(svalue)))
        elif ckey == 'VarFileInfo':
            for vkey, vvalue, _, _, _ in cchildren:
                if vkey == 'Translation':
                    for i in range(0, len(vvalue) - 3, 4):
                        lang, cp = struct.unpack_from('<HH', vvalue, i)
                        print('Translation=%04x,%04x' % (lang, cp))


if __name__ == '__main__':
    main()
