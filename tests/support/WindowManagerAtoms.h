#pragma once

// Xlib's macros (None, Bool, Status...) clash with other headers: include this
// after them.
#include <X11/Xlib.h>

/** A virtual display without a window manager lacks the EWMH atoms a window
    manager would create. JUCE asks for some of them only if they exist, and a
    plug-in's JUCE installs no X error handler inside a host, so setting a
    property on the missing atom ends the process. Creating the atoms first
    gives the plug-in's window what any desktop would. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                            "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE",
                            "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                            "_NET_WM_ICON", "_NET_WM_NAME" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    // Kept open for the whole run: a virtual display forgets its atoms when
    // its last client leaves.
    Display* display = XOpenDisplay (nullptr);
};
