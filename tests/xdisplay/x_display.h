#pragma once
// A real X display for the tests of this folder: Xvfb with the openbox window manager, the
// windows on Qt's xcb platform, and key presses and mouse clicks that go through the X
// server (xdotool, by XTEST) to whatever window the window manager has made active, as on
// a desktop. The offscreen platform activates and focuses windows by itself and so hides
// what these tests look at.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

namespace orv::test {

// Starts Xvfb and openbox and points DISPLAY at them; false (with `why`) when one of
// Xvfb, openbox and xdotool is missing or does not start. Called by the main before the
// application object is made.
bool StartDisplay(std::string& why);
void StopDisplay();
// Whether StartDisplay succeeded (the tests skip otherwise), and why not.
bool HaveDisplay();
const std::string& NoDisplayReason();

// Sends input through the X server: `args` for xdotool ("key", "Return"), returning at once;
// the application goes on handling its events meanwhile.
void SendInput(const QStringList& args);
// The same, returning once xdotool has sent it all (for input to another process, whose
// keys must arrive in their order).
void SendInputAndWait(const QStringList& args);
// Keys to the focused window ("Return", "alt+Down", "Escape").
void PressKeys(const QString& keys);
// Text typed as a keyboard would (Persian included).
void TypeKeys(const QString& text);
// A left click at the middle of a widget.
void ClickOn(const QWidget* widget);

// Processes events until `done` holds; false when it did not within `timeout_ms`.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 15000);

}  // namespace orv::test
