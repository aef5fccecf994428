// The integration catalogue and the field builders.
#include "integrations/catalog.h"

#include <fmt/format.h>

namespace mendavor::integrations {
namespace {

// The base of every field builder here. The help key, placeholder and options are left at their
// defaults for the wrappers below to fill.
ConfigField make_field(std::string_view id, std::string_view label_key, FieldKind kind) {
  ConfigField field;
  field.id = std::string(id);
  field.label_key = std::string(label_key);
  field.kind = kind;
  // Fields start out required; optional_field is the one place that clears this, so a field not
  // wrapped in it is mandatory.
  field.required = true;
  return field;
}

// Like the two wrappers after it, takes the field by value and returns it changed, so calls nest
// from the inside out: the builder runs first and each wrapper adds one property.
ConfigField with_help(ConfigField field, std::string_view help_key) {
  field.help_key = std::string(help_key);
  return field;
}

ConfigField with_placeholder(ConfigField field, std::string_view placeholder) {
  field.placeholder = std::string(placeholder);
  return field;
}

ConfigField optional_field(ConfigField field) {
  field.required = false;
  return field;
}

ConfigField url_field(std::string_view id, std::string_view label_key) {
  return make_field(id, label_key, FieldKind::Url);
}

ConfigField email_field(std::string_view id, std::string_view label_key) {
  return make_field(id, label_key, FieldKind::Email);
}

// An account field with its help key "integrations.help.{help}".
ConfigField helped_account(std::string_view id, std::string_view label_key, std::string_view help) {
  // The label key is passed whole but the help key only by its last part: "fee_account" becomes
  // "integrations.help.fee_account". A help key outside that prefix needs with_help directly.
  return with_help(account_field(id, label_key), fmt::format("integrations.help.{}", help));
}

// The booking settings the two payment services share after their own balance account.
std::vector<ConfigField> payment_booking_fields() {
  // The three accounts are optional, while the two selects stay required. The option values of
  // auto_confirm_mode have to match the names read_auto_confirm_mode compares with: a value
  // changed only here would be read back as Never, and nothing would be booked automatically.
  return {
      optional_field(helped_account("bank_account_id", "integrations.field.bank_account", "bank_account")),
      optional_field(helped_account("fee_account_id", "integrations.field.fee_account", "fee_account")),
      optional_field(helped_account("default_revenue_account_id", "integrations.field.default_revenue_account",
                                    "default_revenue_account")),
      with_help(select_field("fee_pattern", "integrations.field.fee_pattern",
                             {{"in_booking", "integrations.option.fee_pattern.in_booking"},
                              {"separate", "integrations.option.fee_pattern.separate"}}),
                "integrations.help.fee_pattern"),
      with_help(select_field("auto_confirm_mode", "integrations.field.auto_confirm_mode",
                             {{"never", "integrations.option.auto_confirm.never"},
                              {"green_only", "integrations.option.auto_confirm.green_only"},
                              {"always", "integrations.option.auto_confirm.always"}}),
                "integrations.help.auto_confirm_mode"),
  };
}

// The booking settings of the two webshops after their shop address.
std::vector<ConfigField> webshop_booking_fields() {
  // All three accounts are required here, including default_revenue_account_id, which is optional
  // for the payment services under the same id and label.
  return {
      helped_account("bank_webshop_account_id", "integrations.field.bank_webshop_account", "bank_webshop_account"),
      helped_account("default_revenue_account_id", "integrations.field.default_revenue_account",
                     "default_revenue_account"),
      helped_account("vat_account_id", "integrations.field.vat_account", "vat_account"),
  };
}

// Derives both text keys from `kind`: "mollie" gives "integrations.provider.mollie" and
// "integrations.description.mollie". Renaming a kind therefore also changes the translation keys
// it needs, besides the string find_catalog_entry matches.
CatalogEntry entry(std::string_view kind, CatalogCategory category, CatalogStatus status, bool sandbox,
                   std::vector<ConfigField> credentials, std::vector<ConfigField> config, std::string_view docs) {
  // The values are matched to the members of CatalogEntry by position, so a reordering there has
  // to be repeated here; the two field lists share a type, and swapping them would still compile.
  return {std::string(kind),
          fmt::format("integrations.provider.{}", kind),
          fmt::format("integrations.description.{}", kind),
          category,
          status,
          sandbox,
          std::move(credentials),
          std::move(config),
          std::string(docs)};
}

// Keeps the order of both lists, `head` first. Mollie's one balance account followed by the five
// shared payment fields gives six config fields, in that order.
std::vector<ConfigField> concat(std::vector<ConfigField> head, std::vector<ConfigField> tail) {
  for (ConfigField& field : tail) head.push_back(std::move(field));
  return head;
}

}  // namespace

ConfigField text_field(std::string_view id, std::string_view label_key) {
  return make_field(id, label_key, FieldKind::Text);
}

ConfigField password_field(std::string_view id, std::string_view label_key) {
  return make_field(id, label_key, FieldKind::Password);
}

ConfigField account_field(std::string_view id, std::string_view label_key) {
  return make_field(id, label_key, FieldKind::Account);
}

// The options keep the order given, which is also their order in the JSON.
ConfigField select_field(std::string_view id, std::string_view label_key, std::vector<SelectOption> options) {
  ConfigField field = make_field(id, label_key, FieldKind::Select);
  field.options = std::move(options);
  return field;
}

// Builds the whole list anew on each call, so the caller owns its copy and may change or move from
// it. The order of the push_back calls is the order of the catalogue.
std::vector<CatalogEntry> integration_catalog() {
  using C = CatalogCategory;
  using S = CatalogStatus;
  std::vector<CatalogEntry> catalog;
  // Room for the twelve entries below. This is capacity only: a thirteenth would still be added,
  // at the price of one reallocation.
  catalog.reserve(12);
  catalog.push_back(entry("mollie", C::Payment, S::Available, true,
                          {with_placeholder(with_help(password_field("api_key", "integrations.field.api_key"),
                                                      "integrations.help.mollie_api_key"),
                                            "test_... / live_...")},
                          concat({helped_account("bank_mollie_account_id", "integrations.field.bank_mollie_account",
                                                 "bank_mollie_account")},
                                 payment_booking_fields()),
                          "https://my.mollie.com/dashboard/developers/api-keys"));
  // The balance account uses with_help rather than helped_account because its help key lies under
  // "integrations.stripe.help.", outside the prefix that helped_account builds. The webhook secret
  // is the one optional credential in the catalogue.
  catalog.push_back(entry(
      "stripe", C::Payment, S::Available, true,
      {with_placeholder(with_help(password_field("secret_key", "integrations.field.secret_key"),
                                  "integrations.help.stripe_secret_key"),
                        "sk_test_... / sk_live_..."),
       optional_field(with_placeholder(with_help(password_field("webhook_secret", "integrations.field.webhook_secret"),
                                                 "integrations.help.stripe_webhook_secret"),
                                       "whsec_..."))},
      concat({with_help(account_field("bank_stripe_account_id", "integrations.stripe.field.bank_stripe_account"),
                        "integrations.stripe.help.bank_stripe_account")},
             payment_booking_fields()),
      "https://dashboard.stripe.com/apikeys"));
  // The redirect address is a config field, not a credential, so it is listed under
  // "config_fields" in the JSON.
  catalog.push_back(entry("tink", C::Psd2Bank, S::Beta, true,
                          {text_field("client_id", "integrations.field.client_id"),
                           password_field("client_secret", "integrations.field.client_secret")},
                          {with_placeholder(with_help(url_field("redirect_uri", "integrations.field.redirect_uri"),
                                                      "integrations.help.psd2_redirect_uri"),
                                            "https://boekhouding.example.nl/oauth/callback")},
                          "https://console.tink.com/"));
  // The empty braces are the config list: this provider has no settings beyond its credentials,
  // and its "config_fields" becomes an empty array.
  catalog.push_back(entry("yapily", C::Psd2Bank, S::Beta, true,
                          {text_field("application_id", "integrations.field.application_id"),
                           password_field("application_secret", "integrations.field.application_secret")},
                          {}, "https://console.yapily.com/"));
  // Config fields are the shop address followed by the three shared webshop accounts, four in all
  // and every one required.
  catalog.push_back(entry(
      "woocommerce", C::Webshop, S::Available, false,
      {with_placeholder(password_field("consumer_key", "integrations.field.consumer_key"), "ck_..."),
       with_placeholder(password_field("consumer_secret", "integrations.field.consumer_secret"), "cs_...")},
      concat({with_placeholder(url_field("shop_url", "integrations.field.shop_url"), "https://www.jouwwinkel.nl")},
             webshop_booking_fields()),
      "https://woocommerce.github.io/woocommerce-rest-api-docs/"));
  // The shop is asked for as a text field, a bare domain as in the placeholder, where the entry
  // above takes a full address in a Url field.
  catalog.push_back(
      entry("shopify", C::Webshop, S::Available, false,
            {with_placeholder(password_field("access_token", "integrations.field.access_token"), "shpat_...")},
            concat({with_placeholder(with_help(text_field("shop_domain", "integrations.field.shop_domain"),
                                               "integrations.help.shopify_shop_domain"),
                                     "jouwwinkel.myshopify.com")},
                   webshop_booking_fields()),
            "https://help.shopify.com/en/manual/apps/app-types/custom-apps"));
  catalog.push_back(entry("loket", C::Payroll, S::Beta, false,
                          {password_field("api_key", "integrations.field.api_key")}, {},
                          "https://developer.loket.nl/"));
  // The one entry that signs in with an e-mail field; the token beside it is a password field.
  catalog.push_back(entry(
      "nmbrs", C::Payroll, S::Beta, false,
      {email_field("username", "integrations.field.username"), password_field("token", "integrations.field.token")}, {},
      "https://support.nmbrs.com/hc/en-us/articles/360013384371-Nmbrs-API"));
  catalog.push_back(entry("employes", C::Payroll, S::Beta, false,
                          {password_field("api_key", "integrations.field.api_key")}, {},
                          "https://developer.employes.nl/"));
  catalog.push_back(entry("pipedrive", C::Crm, S::Available, false,
                          {password_field("api_token", "integrations.field.api_token")},
                          {with_placeholder(with_help(text_field("company_domain", "integrations.field.company_domain"),
                                                      "integrations.help.pipedrive_company_domain"),
                                            "uwbedrijf")},
                          "https://support.pipedrive.com/en/article/how-can-i-find-my-personal-api-key"));
  catalog.push_back(entry("hubspot", C::Crm, S::Available, false,
                          {with_placeholder(with_help(password_field("access_token", "integrations.field.access_token"),
                                                      "integrations.help.hubspot_access_token"),
                                            "pat-...")},
                          {}, "https://developers.hubspot.com/docs/api/private-apps"));
  // Listed although its status is ComingSoon: neither this function nor find_catalog_entry filters
  // on status, so a caller that must not offer it has to check the status itself.
  catalog.push_back(entry("twinfield", C::Payroll, S::ComingSoon, true,
                          {text_field("client_id", "integrations.field.client_id"),
                           password_field("client_secret", "integrations.field.client_secret")},
                          {}, "https://accounting.twinfield.com/webservices/documentation/"));
  return catalog;
}

// Builds the full catalogue for each lookup and compares `kind` exactly, so "Mollie" finds
// nothing. Callers that need several entries do better to call integration_catalog once.
std::optional<CatalogEntry> find_catalog_entry(std::string_view kind) {
  for (CatalogEntry& entry : integration_catalog()) {
    // `entry` refers into the temporary list, which lives until the loop ends. Moving the entry
    // out is therefore fine, and the result does not depend on the list.
    if (entry.kind == kind) return std::move(entry);
  }
  return std::nullopt;
}

std::string_view category_name(CatalogCategory category) {
  switch (category) {
    case CatalogCategory::Payment: return "payment";
    case CatalogCategory::Psd2Bank: return "psd2_bank";
    case CatalogCategory::Webshop: return "webshop";
    case CatalogCategory::Payroll: return "payroll";
    case CatalogCategory::Crm: return "crm";
  }
  // A value that no case names comes out as "payment". A new category needs its own case, or it
  // would be reported under this name.
  return "payment";
}

std::string_view status_name(CatalogStatus status) {
  switch (status) {
    case CatalogStatus::Available: return "available";
    case CatalogStatus::Beta: return "beta";
    case CatalogStatus::ComingSoon: return "coming_soon";
  }
  // The same fallback as for categories: a status without a case would be shown as "available".
  return "available";
}

std::string_view field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return "text";
    case FieldKind::Password: return "password";
    case FieldKind::Url: return "url";
    case FieldKind::Email: return "email";
    case FieldKind::Select: return "select";
    case FieldKind::Account: return "account";
  }
  return "text";
}

// Optional parts are left out rather than written empty: a field without help or placeholder has
// no such key, and "options" appears only for selects.
json::Value config_field_to_json(const ConfigField& field) {
  json::Value out = json::Value::object();
  out.set("id", field.id);
  out.set("label_key", field.label_key);
  if (field.help_key) out.set("help_key", *field.help_key);
  out.set("kind", field_kind_name(field.kind));
  // The kind decides, not the list: a select without options still gets an empty array, and
  // options set on another kind are not written.
  if (field.kind == FieldKind::Select) {
    json::Value options = json::Value::array();
    for (const SelectOption& option : field.options) {
      json::Value item = json::Value::object();
      item.set("value", option.value);
      item.set("label_key", option.label_key);
      options.push_back(std::move(item));
    }
    out.set("options", std::move(options));
  }
  out.set("required", field.required);
  if (field.placeholder) out.set("placeholder", *field.placeholder);
  return out;
}

json::Value catalog_entry_to_json(const CatalogEntry& entry) {
  // Keeps the order of the fields, and gives an empty array for an empty list, so both field keys
  // are present for every entry.
  auto fields = [](const std::vector<ConfigField>& list) {
    json::Value array = json::Value::array();
    for (const ConfigField& field : list) array.push_back(config_field_to_json(field));
    return array;
  };
  json::Value out = json::Value::object();
  out.set("kind", entry.kind);
  out.set("label_key", entry.label_key);
  out.set("description_key", entry.description_key);
  out.set("category", category_name(entry.category));
  out.set("status", status_name(entry.status));
  out.set("supports_sandbox", entry.supports_sandbox);
  out.set("credential_fields", fields(entry.credential_fields));
  out.set("config_fields", fields(entry.config_fields));
  // Unlike a field's optional keys, "docs_url" is written even when absent, then with a
  // default-constructed value. Entries built by entry() always have one, since it turns `docs`
  // into a string.
  out.set("docs_url", entry.docs_url ? json::Value(*entry.docs_url) : json::Value());
  return out;
}

}  // namespace mendavor::integrations
