/*
 * Lets a widget accept files dropped onto it, through an event filter installed as the widget's
 * child. The filter is found again by its object name, which keeps registration from stacking and
 * lets it be removed. Drag enter and move are accepted when any URL is a local file. A drop turns
 * each local file URL into raw path bytes and calls the callback once per path.
 */
#include "utilities/ui/file_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <vector>

#include "utilities/path_routines.h"

namespace varnel {

namespace {

// This name is the only way Register and Unregister find the filter among the window's children.
constexpr const char* kFilterName = "varnel-file-drop-target";

// The local path of a file URL as raw bytes: QUrl's own decoding would turn bytes
// that are not UTF-8 into replacement characters.
std::string LocalPathBytes(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // FullyEncoded output is pure ASCII, so toLatin1 loses nothing, and fromPercentEncoding then
    // restores the exact path bytes.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    return bytes.toStdString();
}

class DropFilter final : public QObject {
public:
    // Parenting the filter to the window means the window deletes it along with itself.
    DropFilter(QWidget* window, DropCallback callback) : QObject(window), m_callback(std::move(callback)) {
        setObjectName(kFilterName);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                if (HasLocalPaths(drag->mimeData())) {
                    drag->acceptProposedAction();
                    return true;
                }
                // Returning false leaves drags without local files to the window's own handling.
                return false;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // A drop with no local file path is not accepted and passes on unhandled.
                if (drop->mimeData() == nullptr || DeliverDroppedUrls(drop->mimeData()->urls(), m_callback) == 0) {
                    return false;
                }
                drop->acceptProposedAction();
                return true;
            }
            default: return QObject::eventFilter(watched, event);
        }
    }

private:
    static bool HasLocalPaths(const QMimeData* data) {
        if (data == nullptr || !data->hasUrls()) return false;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) return true;
        }
        return false;
    }

    DropCallback m_callback;
};

}  // namespace

std::size_t DeliverDroppedUrls(const QList<QUrl>& urls, const DropCallback& callback) {
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        std::string path = LocalPathBytes(url);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    // Every path is collected before the first callback, so each call is told the total count;
    // path.size() is that path's length in bytes.
    for (const std::string& path : paths) {
        callback(GetFolderOfDroppedPath(path), GetNameOfDroppedPath(path), path.size(), paths.size());
    }
    return paths.size();
}

void RegisterFileDropTarget(QWidget* window, bool enable, DropCallback callback) {
    if (window == nullptr) return;
    if (!enable) {
        UnregisterFileDropTarget(window);
        return;
    }
    // An existing filter keeps its own callback, and the newly passed one is dropped.
    if (window->findChild<DropFilter*>(kFilterName, Qt::FindDirectChildrenOnly) != nullptr) return;
    auto* filter = new DropFilter(window, std::move(callback));
    window->installEventFilter(filter);
    window->setAcceptDrops(true);
}

void UnregisterFileDropTarget(QWidget* window) {
    if (window == nullptr) return;
    if (auto* filter = window->findChild<DropFilter*>(kFilterName, Qt::FindDirectChildrenOnly)) {
        window->removeEventFilter(filter);
        delete filter;
    }
    // Drops are turned off even when no filter was found.
    window->setAcceptDrops(false);
}

}  // namespace varnel
