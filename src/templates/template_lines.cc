// The field table of TemplateLine and the lines text.
#include "templates/template_lines.h"

#include "json/record.h"

namespace mendavor::json {

constexpr FieldDef<templates::TemplateLine> kTemplateLineFields[] = {
    field<&templates::TemplateLine::account_id>("account_id"),
    field<&templates::TemplateLine::description>("description"),
    field<&templates::TemplateLine::amount>("amount", Presence::Optional),
    field<&templates::TemplateLine::debit_credit>("debit_credit"),
    field<&templates::TemplateLine::relation_id>("relation_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(templates::TemplateLine, kTemplateLineFields)

}  // namespace mendavor::json

namespace mendavor::templates {

std::string serialize_template_lines(const std::vector<TemplateLine>& lines) {
  // The record writer puts every member, null included, in table order; the writer is compact.
  return json::write_to_string(lines);
}

std::expected<std::vector<TemplateLine>, json::Error> parse_template_lines(std::string_view text) {
  std::vector<TemplateLine> lines;
  json::Error error;
  if (!json::read_whole(text, lines, error)) return std::unexpected(std::move(error));
  return lines;
}

}  // namespace mendavor::templates
