// SPDX-License-Identifier: GPL-3.0-or-later
// A codec module that lacks most of its entry points, to test that the loader refuses it.
extern "C" __attribute__((visibility("default"))) int initEncode(void*)
{
    return 1;
}
