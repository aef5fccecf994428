// The monthly profit-and-loss mail. Its summary figures are not built yet, so a call reports that
// rather than mailing an empty summary.
#include "mail/monthly_pl_email.h"

namespace mendavor::mail {

std::expected<std::string, std::string> send_monthly_pl_email(storage::Pool&, std::string_view, std::int32_t,
                                                              std::uint8_t, std::optional<std::string_view>) {
  return std::unexpected("the monthly profit-and-loss mail is not available yet");
}

}  // namespace mendavor::mail
