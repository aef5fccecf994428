// The two PSD2 bank-data aggregators as registry entries: Tink ("tink") and Yapily ("yapily").
// Their syncs stage bank transactions (psd2_import.h); their connection tests check the
// credentials (Tink: present; Yapily: accepted by its /me resource). Stateless: one shared
// instance serves every thread.
#pragma once

#include "integrations/provider.h"

namespace mendavor::integrations {

class TinkProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "tink"; }
  std::string_view api_version() const override { return "v1+data/v2"; }
  std::string_view docs_url() const override { return "https://docs.tink.com/api"; }
  std::vector<ConfigField> credential_fields() const override;
  std::vector<ConfigField> config_fields() const override { return {}; }
  bool supports_sandbox() const override { return true; }
  // Builds the client only: no request is sent.
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

class YapilyProvider final : public IntegrationProvider {
 public:
  std::string_view id() const override { return "yapily"; }
  std::string_view api_version() const override { return "v2"; }
  std::string_view docs_url() const override { return "https://docs.yapily.com/api/reference/v3"; }
  std::vector<ConfigField> credential_fields() const override;
  std::vector<ConfigField> config_fields() const override { return {}; }
  bool supports_sandbox() const override { return true; }
  IntegrationResult<void> test_connection(const SyncContext& context) const override;
  IntegrationResult<SyncOutcome> sync(const SyncContext& context) const override;
};

}  // namespace mendavor::integrations
