/*
 * Changes a disk's volume label through the UDisks2 service on the system D-Bus. SetVolumeLabel
 * first asks the manager to resolve the device path to an object path, then calls SetLabel on that
 * object's Filesystem interface. Every failure becomes an Error that carries the device path, and
 * FailureOf frees the GError it is given.
 */
#include "platform/volume_label.h"

#include <cerrno>

#include <gio/gio.h>

namespace varnel {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr int kResolveTimeoutMs = 10000;
constexpr int kSetLabelTimeoutMs = 60000;

Error FailureOf(GError* error, const std::string& device) {
    Error failure{EIO, std::string("无法修改卷标: ") + error->message, device};
    g_error_free(error);
    return failure;
}

// Returns a floating empty dictionary, which the "@a{sv}" slot of g_variant_new takes over.
GVariant* EmptyOptions() { return g_variant_new("a{sv}", nullptr); }

}  // namespace

std::expected<void, Error> SetVolumeLabel(const std::string& device, const std::string& label) {
    // Only an absolute path is accepted: an empty or relative name fails with ENODEV before the
    // bus is touched.
    if (device.empty() || device[0] != '/') {
        return std::unexpected(Error{ENODEV, "无法修改卷标: 不是本机的磁盘设备", device});
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus == nullptr) return std::unexpected(FailureOf(error, device));

    GVariantBuilder lookup;
    g_variant_builder_init(&lookup, G_VARIANT_TYPE("a{sv}"));
    // The path is sent as a bytestring ("ay"), so a device name need not be valid UTF-8.
    g_variant_builder_add(&lookup, "{sv}", "path", g_variant_new_bytestring(device.c_str()));
    GVariant* resolved = g_dbus_connection_call_sync(
        bus, kService, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", "ResolveDevice",
        g_variant_new("(a{sv}@a{sv})", &lookup, EmptyOptions()), G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE,
        kResolveTimeoutMs, nullptr, &error);
    if (resolved == nullptr) {
        g_object_unref(bus);
        return std::unexpected(FailureOf(error, device));
    }
    GVariantIter* objects = nullptr;
    g_variant_get(resolved, "(ao)", &objects);
    const gchar* objectPath = nullptr;
    std::string blockObject;
    // Only the first resolved object is used. An empty reply leaves blockObject empty, which fails
    // below with ENODEV.
    if (g_variant_iter_next(objects, "&o", &objectPath)) blockObject = objectPath;
    g_variant_iter_free(objects);
    g_variant_unref(resolved);
    if (blockObject.empty()) {
        g_object_unref(bus);
        return std::unexpected(Error{ENODEV, "无法修改卷标: 找不到该设备", device});
    }

    // This call may let the service prompt the user for authorization, which is why its timeout is
    // longer than the lookup's.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kService, blockObject.c_str(), "org.freedesktop.UDisks2.Filesystem", "SetLabel",
        g_variant_new("(s@a{sv})", label.c_str(), EmptyOptions()), nullptr,
        G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION, kSetLabelTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) return std::unexpected(FailureOf(error, device));
    g_variant_unref(reply);
    return {};
}

}  // namespace varnel
