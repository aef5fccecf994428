// The backup routes of the settings module: backup now, the list, delete, download, preview,
// restore (from the list or an uploaded file) and restore as scenario. All of them act on the
// whole installation, so every one needs `admin.settings` through company `default`.
#pragma once

#include <cstdint>

#include "api/reply.h"
#include "http/server.h"

namespace mendavor::api {
class RequestContext;
}

namespace mendavor::api::backup_routes {

// The restore upload takes a whole database: 256 MiB, with room for the form's framing. A larger
// body reaches the handler cut short and is refused as an unreadable upload.
inline constexpr std::uint64_t kMaxRestoreUploadBytes = 256ull * 1024 * 1024;
inline constexpr http::BodyLimit kRestoreUploadLimit{kMaxRestoreUploadBytes, http::BodyLimit::Exceeded::deliver};

Reply backup_now(RequestContext& ctx);
Reply list_backups(RequestContext& ctx);
Reply download_backup(RequestContext& ctx);
Reply restore_backup_upload(RequestContext& ctx);
Reply delete_backup(RequestContext& ctx);
Reply restore_backup_from_list(RequestContext& ctx);
Reply preview_backup(RequestContext& ctx);
Reply restore_backup_as_scenario(RequestContext& ctx);

}  // namespace mendavor::api::backup_routes
