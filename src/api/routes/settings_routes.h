// The settings module under /api/v1/settings: a company's settings (list, read, save, with the
// fallback to company `default`, the administrator keys and the secrets), the test mail, the
// version and the update check, the country profile, the restart of the server process, and the
// backups: backup now, list, delete, download, preview, restore and restore as scenario.
#pragma once

namespace mendavor::api {

class Router;

void mount_settings(Router& router);

}  // namespace mendavor::api
