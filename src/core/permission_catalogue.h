// The permission keys of the system, the five system groups every company has, and the key set
// each system group holds by default.
//
// A key is an area, a dot and an action ("booking.create"); keys are compared byte for byte.
// Everything here is constant: the start-up seed writes it into the tables `permissions`, `groups`
// and `group_permissions`, and the permission checks and the groups administration read it.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace mendavor {

struct PermissionEntry {
  std::string_view key;
  std::string_view ns;  // the namespace (area) the key is listed under; not always the text before the dot
  std::string_view description;
};

// The catalogue, in catalogue order.
inline constexpr std::array<PermissionEntry, 27> ALL_PERMISSIONS = {{
    {"booking.create", "booking", "Nieuwe boekingen maken"},
    {"booking.update", "booking", "Bestaande boekingen wijzigen"},
    {"booking.delete", "booking", "Boekingen verwijderen"},
    {"booking.reverse", "booking", "Storno-boekingen aanmaken"},
    {"booking.review", "booking", "Boekingen reviewen / afvinken"},
    {"booking.approve", "booking", "Approval-requests beslissen"},
    {"report.view", "report", "Rapportages bekijken"},
    {"report.export", "report", "Rapporten exporteren (CSV/HTML/PDF)"},
    {"report.custom", "report", "Eigen rapporten ontwerpen (rapport-bouwer)"},
    {"ledger.manage", "data", "Grootboekrekeningen beheren"},
    {"journal.manage", "data", "Dagboeken beheren"},
    {"relations.manage", "data", "Relaties (debiteuren/crediteuren) beheren"},
    {"analysis.manage", "data", "Analyse-dimensies + waardes beheren"},
    {"integration.manage", "integration", "Koppelingen (Mollie/Stripe/PSD2/...) instellen"},
    {"integration.confirm", "integration", "Integratie-drafts bevestigen"},
    {"bank.import", "integration", "Bankafschriften importeren"},
    {"mailbox.read", "integration", "Mailbox-inbox lezen"},
    {"approval.manage_rules", "workflow", "Approval-regels aanmaken/wijzigen"},
    {"admin.users", "admin", "Gebruikers beheren"},
    {"admin.groups", "admin", "Groepen + permissions beheren"},
    {"admin.companies", "admin", "Companies beheren"},
    {"admin.api_keys", "admin", "API-keys beheren"},
    {"admin.settings", "admin", "Systeem-instellingen wijzigen"},
    {"admin.audit", "admin", "Audit-log inzien"},
    {"client.view", "client", "Eigen administratie bekijken (read-only)"},
    {"client.upload", "client", "Documenten uploaden naar de inbox"},
    {"client.tag_private", "client", "Boekingen als privé markeren"},
}};

struct SystemGroup {
  std::string_view name;
  std::string_view description;  // written when the seed creates the group
};

// The system groups, in the order the seed creates them.
inline constexpr std::array<SystemGroup, 5> SYSTEM_GROUPS = {{
    {"Admin", "Volledig systeembeheer en alle boekhoud-acties."},
    {"Boekhouder", "Boekingen, rapportages en stamdata — geen user-beheer."},
    {"Readonly", "Alleen lezen: rapportages bekijken en exporteren."},
    {"Api", "Machine-to-machine integraties (webshops, payment-providers)."},
    {"Klant", "End-klant van een accountantskantoor — read-only eigen administratie, documenten uploaden, privé-tag."},
}};

// The default key set of the system group with exactly this name (no case folding, no trimming),
// in insertion order; empty for any other name.
std::span<const std::string_view> default_group_permissions(std::string_view group_name);

// True when `key` is one of the catalogue's keys, byte for byte.
bool is_known_permission(std::string_view key);

}  // namespace mendavor
