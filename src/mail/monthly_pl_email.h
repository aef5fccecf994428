// The monthly profit-and-loss mail: one period's profit-and-loss summary to the accountant.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mail {

// Mails the summary of the lines on profit-and-loss accounts of the bookings of `fiscal_year`
// labelled with period `month` (opening journals left out) to `recipient`, else to the setting
// `accountant_email`. Success: the address the mail went to. Failure: the error text,
// "accountant_email is not configured", the display text of a refused month
// ("error.invalid_month|month={m}") or of a storage error, or send_email's text.
// Not built yet: every call fails with "the monthly profit-and-loss mail is not available yet"
// and sends nothing.
std::expected<std::string, std::string> send_monthly_pl_email(storage::Pool& pool, std::string_view company_id,
                                                              std::int32_t fiscal_year, std::uint8_t month,
                                                              std::optional<std::string_view> recipient);

}  // namespace mendavor::mail
