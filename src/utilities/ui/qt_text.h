// How the windows turn the program's UTF-8 texts into Qt's and back, and name the
// controls that settings, the accessibility tree and tests find by name. UI thread only.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace varnel {

inline QString Utf8(const char* text) { return QString::fromUtf8(text); }
inline QString Utf8(const std::string& text) { return QString::fromStdString(text); }
inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string Std(const QString& text) { return text.toStdString(); }

// The control, given the object name it is found by.
template <typename Control>
Control* Named(Control* control, const QString& name) {
    control->setObjectName(name);
    return control;
}
template <typename Control>
Control* Named(Control* control, const char* name) {
    return Named(control, QString::fromUtf8(name));
}

}  // namespace varnel
