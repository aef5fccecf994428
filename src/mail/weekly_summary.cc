// The weekly summary pass. The summary's report figures are not built yet; nothing is sent.
#include "mail/weekly_summary.h"

namespace mendavor::mail {

void send_due_weekly_summaries(const integrations::IntegrationsContext&) {}

}  // namespace mendavor::mail
