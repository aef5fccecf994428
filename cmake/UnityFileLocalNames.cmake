# The unity build's exceptions (cmake/MendavorLibrary.cmake).
#
# MENDAVOR_FILE_LOCAL_NAMES_<room>: names that several files of the room each define for
# themselves; in a batch every file keeps its own (mendavor_unity_file_local). The OCR service's
# library is the room pirvo_core (folder ocr/).

set(MENDAVOR_FILE_LOCAL_NAMES_sign_in kAuditCompany kLogTarget secret_binding)
set(MENDAVOR_FILE_LOCAL_NAMES_dimensions kDelete kInsert kList kUpdate)
set(MENDAVOR_FILE_LOCAL_NAMES_annual_report decimal_or_zero kRoots out_of_range)
set(MENDAVOR_FILE_LOCAL_NAMES_api company_of filter_of form_boundary kAdminSettings kAuthPrefix
    kBulkBodyFields kCompaniesKey kCreateBooking kCreatePayloadFields kDefaulted kImport kImportErrorFields
    kListedBookingFields kManage kManageLedger kOptional kOptionalDefaulted kRoutes kSharedTablesKey
    kUpdateBodyFields kUsersKey query_company write_company)
set(MENDAVOR_FILE_LOCAL_NAMES_api_reference text_of)
set(MENDAVOR_FILE_LOCAL_NAMES_approvals error_text)
set(MENDAVOR_FILE_LOCAL_NAMES_backup DatabaseClose StatementFinalize)
set(MENDAVOR_FILE_LOCAL_NAMES_budgets is_month)
set(MENDAVOR_FILE_LOCAL_NAMES_posting_checks kWindowDays)
set(MENDAVOR_FILE_LOCAL_NAMES_currency kListSql)
set(MENDAVOR_FILE_LOCAL_NAMES_exports add_documents read_me)
set(MENDAVOR_FILE_LOCAL_NAMES_integrations access_token get_request is_digit is_success kEmDash kProviderId
    kProviderName text_or text_or_empty)
set(MENDAVOR_FILE_LOCAL_NAMES_ocr_client contains is_digit)
set(MENDAVOR_FILE_LOCAL_NAMES_pirvo_core is_digit kMebibyte)
set(MENDAVOR_FILE_LOCAL_NAMES_storage kLogTarget out_of_range)
set(MENDAVOR_FILE_LOCAL_NAMES_users kDefaultCompany)
set(MENDAVOR_FILE_LOCAL_NAMES_vat overflow)
set(MENDAVOR_FILE_LOCAL_NAMES_xaf converted_account converted_address converted_line converted_relation converted_total
    converted_transaction journal_type_of trimmed)
set(MENDAVOR_FILE_LOCAL_NAMES_xml kReplacement kUtf8Bom)

# MENDAVOR_UNITY_ALONE_<room>: files compiled on their own, outside the batches, because a name of
# theirs is also a member or a name in a header the room includes, where a file-local spelling
# cannot go (scripts/unity-clashes marks those "header"). integrations/provider_configs.cc opens the
# integrations namespace into mendavor::json for the files after it in a batch; api's
# routes/ledger_routes.cc opens mendavor::api::ledger, which hides mendavor::ledger from the files
# after it that name `ledger::` from inside mendavor::api.
set(MENDAVOR_UNITY_ALONE_api routes/ledger_routes.cc)
set(MENDAVOR_UNITY_ALONE_http multipart.cc)
set(MENDAVOR_UNITY_ALONE_integrations provider_configs.cc webshops/woocommerce_provider.cc)
set(MENDAVOR_UNITY_ALONE_xlsx workbook.cc zip_archive.cc)
set(MENDAVOR_UNITY_ALONE_oidc oidc_client.cc)
set(MENDAVOR_UNITY_ALONE_pirvo_core receipt_dates.cc)
set(MENDAVOR_UNITY_ALONE_xaf export_check.cc)
