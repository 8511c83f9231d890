// The one QApplication of a UI test program, made by its main (offscreen).
#pragma once

#include <QApplication>
#include <QString>

namespace varnel::testing {

inline QApplication& TestApplication() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// How long a UI test waits for what a worker sends back before it fails: plenty for a
// loaded machine and the sanitizers, never forever.
inline constexpr int kWaitMs = 10000;
// The same for a test that waits on a whole run or a large list.
inline constexpr int kPatienceMs = 60000;

inline QString Q(const char* text) { return QString::fromUtf8(text); }

// Posted layout requests travel up one parent per round of events.
inline void SettleLayout() {
    for (int round = 0; round < 6; ++round) QApplication::processEvents();
}

}  // namespace varnel::testing
