/*
 * Streams a computed report into the caller's writer as one JSON object, without building a value
 * tree first. The exported function lays out the keys in a fixed order and hands each number to
 * small helpers that format it as a string. Each begin call has to be matched by its end call,
 * since the writer goes on to whatever the caller writes next.
 */
#include "api/routes/custom_reports/report_result_json.h"

#include <span>

#include "json/writer.h"

namespace mendavor::api {
namespace {

// The text is built in a stack buffer of the longest possible length, and `to_chars` returns its
// end, which gives the length. A string keeps digits that a reader parsing numbers as doubles
// could lose.
void decimal(json::Writer& w, const Decimal& value) {
  char text[Decimal::kMaxTextLength];
  char* end = value.to_chars(text);
  w.string(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void decimals(json::Writer& w, std::span<const Decimal> values) {
  w.begin_array();
  for (const Decimal& value : values) decimal(w, value);
  w.end_array();
}

void decimal_member(json::Writer& w, std::string_view name, const Decimal& value) {
  w.key(name);
  decimal(w, value);
}

}  // namespace

void write_report_result(json::Writer& w, const custom_reports::ReportResult& result) {
  w.begin_object();
  w.key("columns");
  w.begin_array();
  for (const std::string& label : result.columns) w.string(label);
  w.end_array();
  w.key("rows");
  w.begin_array();
  for (const custom_reports::ReportRow& row : result.rows) {
    w.begin_object();
    w.string_member("code", row.code);
    w.string_member("label", row.label);
    w.key("cells");
    decimals(w, row.cells);
    w.end_object();
  }
  w.end_array();
  w.key("totals");
  decimals(w, result.totals);
  w.key("insights");
  w.begin_array();
  for (const custom_reports::Insight& insight : result.insights) {
    w.begin_object();
    w.string_member("row_code", insight.row_code);
    w.string_member("row_label", insight.row_label);
    w.string_member("period_label", insight.period_label);
    decimal_member(w, "current", insight.current);
    decimal_member(w, "previous", insight.previous);
    decimal_member(w, "delta", insight.delta);
    w.key("pct");
    // The key is already out, so a value has to follow in both branches.
    if (insight.pct) {
      decimal(w, *insight.pct);
    } else {
      w.null();
    }
    w.string_member("sentence_nl", insight.sentence_nl);
    w.string_member("direction", insight.direction);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace mendavor::api
