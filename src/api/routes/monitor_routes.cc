// The route of the administrator's monitor under /api/v1/monitor: one snapshot of the running
// server (monitor/monitor_status.h), computed afresh on every call. Only the permission check can
// fail it; every figure after that degrades to 0, null or "unknown" instead.
#include "api/routes/mounts.h"

#include "api/request_context.h"
#include "api/router.h"
#include "json/record.h"
#include "monitor/monitor_status.h"

namespace mendavor::json {

namespace {
using monitor::DatabaseFigures;
using monitor::LastBackup;
using monitor::MachineFigures;
using monitor::MonitorStatus;
using monitor::ProcessFigures;
using monitor::TableRows;
}  // namespace

MENDAVOR_JSON_RECORD(ProcessFigures);
MENDAVOR_JSON_RECORD(MachineFigures);
MENDAVOR_JSON_RECORD(TableRows);
MENDAVOR_JSON_RECORD(DatabaseFigures);
MENDAVOR_JSON_RECORD(LastBackup);
MENDAVOR_JSON_RECORD(MonitorStatus);

// A figure that could not be read is null.
constexpr FieldDef<ProcessFigures> kProcessFiguresFields[] = {
    field<&ProcessFigures::pid>("pid"),
    field<&ProcessFigures::rss_bytes>("rss_bytes"),
    field<&ProcessFigures::vsz_bytes>("vsz_bytes"),
    field<&ProcessFigures::cpu_pct>("cpu_pct", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ProcessFigures, kProcessFiguresFields)

constexpr FieldDef<MachineFigures> kMachineFiguresFields[] = {
    field<&MachineFigures::total_ram_bytes>("total_ram_bytes"),
    field<&MachineFigures::available_ram_bytes>("available_ram_bytes"),
    field<&MachineFigures::cpu_cores>("cpu_cores"),
    field<&MachineFigures::os>("os"),
};
MENDAVOR_JSON_FIELDS(MachineFigures, kMachineFiguresFields)

constexpr FieldDef<TableRows> kTableRowsFields[] = {
    field<&TableRows::table>("table"),
    field<&TableRows::rows>("rows"),
};
MENDAVOR_JSON_FIELDS(TableRows, kTableRowsFields)

constexpr FieldDef<DatabaseFigures> kDatabaseFiguresFields[] = {
    field<&DatabaseFigures::path>("path"),
    field<&DatabaseFigures::db_bytes>("db_bytes"),
    field<&DatabaseFigures::wal_bytes>("wal_bytes"),
    field<&DatabaseFigures::shm_bytes>("shm_bytes"),
    field<&DatabaseFigures::total_bytes>("total_bytes"),
    field<&DatabaseFigures::modified>("modified", Presence::Optional),
    field<&DatabaseFigures::tables>("tables"),
};
MENDAVOR_JSON_FIELDS(DatabaseFigures, kDatabaseFiguresFields)

constexpr FieldDef<LastBackup> kLastBackupFields[] = {
    field<&LastBackup::last_at>("last_at", Presence::Optional),
    field<&LastBackup::last_bytes>("last_bytes"),
    field<&LastBackup::last_duration_ms>("last_duration_ms"),
    field<&LastBackup::last_status>("last_status", Presence::Optional),
    field<&LastBackup::last_encrypted>("last_encrypted"),
};
MENDAVOR_JSON_FIELDS(LastBackup, kLastBackupFields)

constexpr FieldDef<MonitorStatus> kMonitorStatusFields[] = {
    field<&MonitorStatus::process>("process"),     field<&MonitorStatus::system>("system"),
    field<&MonitorStatus::database>("database"),   field<&MonitorStatus::uptime_seconds>("uptime_seconds"),
    field<&MonitorStatus::version>("version"),     field<&MonitorStatus::backup>("backup"),
    field<&MonitorStatus::timestamp>("timestamp"),
};
MENDAVOR_JSON_FIELDS(MonitorStatus, kMonitorStatusFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply monitor_status(RequestContext& ctx);

const Route kRoutes[] = {
    {"GET", "/status", monitor_status},
};

// GET /status: administrators only (admin.settings in company `default`); no figure is computed
// before that check passes.
Reply monitor_status(RequestContext& ctx) {
  TRY(ctx.require_global_permission("admin.settings"));
  return json_response(monitor::take_monitor_status(ctx.pool(), ctx.state().started_at));
}

}  // namespace

void mount_monitor(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
