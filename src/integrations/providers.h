// The eleven providers the registry holds, one include for each provider's client.
#pragma once

#include "integrations/crm/crm_providers.h"              // PipedriveProvider, HubSpotProvider
#include "integrations/mollie/mollie_provider.h"         // MollieProvider
#include "integrations/payroll/employes_provider.h"      // EmployesProvider
#include "integrations/payroll/loket_provider.h"         // LoketProvider
#include "integrations/payroll/nmbrs_provider.h"         // NmbrsProvider
#include "integrations/psd2/psd2_providers.h"            // TinkProvider, YapilyProvider
#include "integrations/stripe/stripe_provider.h"         // StripeProvider
#include "integrations/webshops/shopify_provider.h"      // ShopifyProvider
#include "integrations/webshops/woocommerce_provider.h"  // WooCommerceProvider
