/*
 * Runs the release check. CheckForUpdate returns early when no release page is set or a check is
 * already running; otherwise it starts a job whose worker fetches the release info and returns a
 * closure that is posted back to this object's thread. That closure hands a newer release to the
 * notice callback, shows the other outcomes as tray notices only for an on-demand check, and emits
 * checkFinished in every case.
 */
#include "tools/ui/update_checker.h"

#include <QWidget>

#include "jobs/user_notifier.h"
#include "settings/ui/notice_popup.h"
#include "tools/update_check.h"
#include "utilities/program_version.h"

namespace varnel {

UpdateChecker::UpdateChecker(std::string releasePageUrl, QWidget* parent, ShowNotice showNotice)
    : QObject(parent),
      m_url(std::move(releasePageUrl)),
      m_showNotice(std::move(showNotice)),
      m_jobs([this](std::function<void()> work) {
          // Published results are queued onto this object's event loop, so each check's closure
          // runs on the UI thread and not on the worker.
          QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
      }) {
    if (!m_showNotice) {
        m_showNotice = [parent](NoticePopupParams params) { ShowNoticePopup(std::move(params), parent); };
    }
}

// The check's thread is stopped (its request cancelled) and waited for here.
UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::OnUpdateCheckTimer(QTimer& clock) {
    // The clock is stopped before checking, so the start-up check runs once whatever interval the
    // clock has.
    clock.stop();
    CheckForUpdate(true);
}

void UpdateChecker::CheckForUpdate(bool silent) {
    if (m_url.empty()) {
        if (!silent) ShowTrayNotice(kNoReleasePageNotice);
        return;
    }
    if (m_jobs.HasJob()) {
        if (!silent) ShowTrayNotice(kUpdateCheckBusyNotice);
        return;
    }
    if (!silent) ShowTrayNotice(kUpdateCheckStartNotice);
    m_jobs.Start([this, silent, url = m_url](std::stop_token stop) -> JobRunner::Publish {
        ReleaseInfo info;
        // The fetch polls the stop token through this callback, so a stop request can cut it
        // short.
        const int code = FetchReleaseInfo(kProgramVersion, url, info, {}, [stop] { return !stop.stop_requested(); });
        return [this, silent, code, info = std::move(info), url] {
            if (code == kReleaseNewer) {
                m_showNotice(ReleaseNotice(info, url));
            } else if (!silent) {
                ShowTrayNotice(UpdateCheckNoticeText(code, info.failure));
            }
            emit checkFinished(code);
        };
    });
}

}  // namespace varnel
