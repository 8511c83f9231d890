/*
 * Converts Qt modifier flags into the program's ModifierKeys, and reads the live keyboard only on
 * the application's own thread.
 */
#include "jobs/ui/keyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

namespace varnel {

ModifierKeys ModifierKeysOf(Qt::KeyboardModifiers modifiers) {
    return ModifierKeys{.shift = modifiers.testFlag(Qt::ShiftModifier),
                        .ctrl = modifiers.testFlag(Qt::ControlModifier),
                        .alt = modifiers.testFlag(Qt::AltModifier)};
}

ModifierKeys CurrentModifierKeys() {
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application, or on another thread, no key counts as held, and the keyboard is not
    // queried.
    if (app == nullptr || QThread::currentThread() != app->thread()) return {};
    return ModifierKeysOf(QGuiApplication::queryKeyboardModifiers());
}

}  // namespace varnel
