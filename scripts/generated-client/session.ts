// The README's first session through the client generated from docs/openapi.json: every request
// is typed by the generated paths and every answer is read through the generated answer types, so
// a description that does not fit the server fails here, at compile time or on the answer.
// Usage: node out/session.js BASE_URL XAF_FILE
import { writeFileSync } from "node:fs";
import createClient from "openapi-fetch";
import type { paths } from "./api.js";

type Answer<Data, Failure> =
  | { data: Data; error?: never; response: Response }
  | { data?: never; error: Failure; response: Response };

class SessionFailure extends Error {}

// The answer's data, or a failure naming the step, the status and the server's own answer.
async function expectSuccess<Data, Failure>(step: string, call: Promise<Answer<Data, Failure>>): Promise<Data> {
  const answer = await call;
  if (answer.error !== undefined || answer.data === undefined) {
    throw new SessionFailure(`${step}: ${answer.response.status} ${JSON.stringify(answer.error)}`);
  }
  console.log(`${step}: ${answer.response.status}`);
  return answer.data;
}

function expect(step: string, holds: boolean, what: string): void {
  if (!holds) throw new SessionFailure(`${step}: expected ${what}`);
}

const company = "acme";
const credentials = { username: "admin", password: "change-me-now" };
const statement = `:20:ACME-2025-01
:25:NL91ABNA0417164300
:28C:1/1
:60F:C250101EUR0,00
:61:2501100110D49,00NTRFNONREF
:86:Software subscription January
:61:2501150115C1210,00NTRFNONREF
:86:Klant BV invoice 2025-001
:62F:C250115EUR1161,00
`;

async function signIn(baseUrl: string): Promise<string> {
  const anonymous = createClient<paths>({ baseUrl });
  const setup = await expectSuccess("set-up", anonymous.POST("/api/v1/auth/setup", { body: credentials }));
  expect("set-up", setup.username === "admin", "the administrator admin");
  const login = await expectSuccess("login", anonymous.POST("/api/v1/auth/login", { body: credentials }));
  // A user with two-factor sign-in would answer "requires_2fa"; the new administrator has none.
  if (login.status !== "ok") throw new Error(`login: answered ${login.status}, not ok`);
  expect("login", login.session_id.length > 0, "a session id");
  expect("login", login.user.groups.includes("Admin"), "the user in group Admin");
  return login.session_id;
}

type Client = ReturnType<typeof createClient<paths>>;

async function setUpBooks(api: Client): Promise<void> {
  const created = await expectSuccess(
    "company",
    api.POST("/api/v1/companies", { body: { id: company, name: "Acme BV" } }),
  );
  expect("company", created.status === "created" && created.id === company, "the company created");
  const periods = await expectSuccess(
    "periods",
    api.POST("/api/v1/periods", { params: { query: { company_id: company, year: 2025 } } }),
  );
  expect("periods", periods.status === "created", "the periods created");
  const chart = await expectSuccess(
    "chart template",
    api.POST("/api/v1/coa-templates/apply", { body: { company_id: company, template_id: "algemeen" } }),
  );
  const { accounts_created, journals_created } = chart.result;
  expect("chart template", accounts_created > 0 && journals_created > 0, "accounts and journals created");
  const account = await expectSuccess(
    "ledger account",
    api.POST("/api/v1/ledger", {
      body: { company_id: company, id: "45400", description: "Software", account_type: "ProfitLoss" },
    }),
  );
  // A hard approval rule could hold the account back; none exists here, so the answer is "created".
  expect("ledger account", account.status === "created" && account.id === "45400", "account 45400");
}

async function book(api: Client): Promise<void> {
  const line = { effective_date: "2025-01-02", description: "Deposit", amount: "5000.00" } as const;
  const booking = await expectSuccess(
    "booking",
    api.POST("/api/v1/journals/book", {
      body: {
        company_id: company,
        id: 0,
        journal_id: "MEMO",
        description: "Capital",
        fiscal_year: 2025,
        period_number: 1,
        date: "2025-01-02",
        lines: [
          { line_nr: 1, account_id: "11000", debit_credit: "Debit", ...line },
          { line_nr: 2, account_id: "20000", debit_credit: "Credit", ...line },
        ],
      },
    }),
  );
  // The answer's form follows its status: a look-alike booking would answer "duplicate_warning".
  if (booking.status !== "created") throw new Error(`booking: answered ${booking.status}, not created`);
  expect("booking", booking.id > 0, "a numbered booking");
  for (const warning of booking.warnings) {
    console.log(`  ${warning.severity} ${warning.check_name}: ${warning.message_key}`);
  }
}

async function readBank(api: Client): Promise<void> {
  const parsed = await expectSuccess(
    "bank parse",
    api.POST("/api/v1/bank/parse", {
      params: { query: { company_id: company } },
      body: { file: new Blob([statement]) },
      bodySerializer(body) {
        const form = new FormData();
        form.append("file", body.file, "january.sta");
        return form;
      },
    }),
  );
  const [read] = parsed.statements;
  expect("bank parse", parsed.statements.length === 1 && read !== undefined, "one statement");
  if (read === undefined) return;
  expect("bank parse", read.account_iban === "NL91ABNA0417164300", "the statement's account");
  expect("bank parse", read.closing_balance === "1161.00", "the closing balance 1161.00");
  expect("bank parse", read.entries.length === 2 && read.balanced === true, "two entries that balance");

  const staging = await expectSuccess(
    "staging list",
    api.GET("/api/v1/bank/staging", { params: { query: { company_id: company } } }),
  );
  const amounts = staging.items.map((item) => `${item.credit_debit} ${item.amount}`).sort();
  expect("staging list", amounts.join(", ") === "Credit 1210.00, Debit 49.00", "the statement's two lines");
  for (const item of staging.items) {
    const suggestion = item.suggested_account_id ?? "(no suggestion)";
    console.log(`  ${item.date} ${item.credit_debit} ${item.amount} ${item.description} -> ${suggestion}`);
  }
}

async function report(api: Client, xafFile: string): Promise<void> {
  const balance = await expectSuccess(
    "trial balance",
    api.GET("/api/v1/reports/trial-balance", { params: { query: { company_id: company, fiscal_year: 2025 } } }),
  );
  const bank = balance.lines.find((line) => line.account_id === "11000");
  expect("trial balance", bank?.balance === "5000.00", "5000.00 on account 11000");
  expect("trial balance", balance.total_debit === balance.total_credit, "equal debit and credit totals");

  const audit = await expectSuccess(
    "XAF export",
    api.GET("/api/v1/xaf/export", { params: { query: { company_id: company, year: 2025 } }, parseAs: "blob" }),
  );
  const text = await audit.text();
  expect("XAF export", text.includes("<auditfile"), "an audit file");
  writeFileSync(xafFile, text);
  console.log(`  ${xafFile}: ${audit.size} bytes`);
}

async function main(): Promise<void> {
  const [baseUrl, xafFile] = process.argv.slice(2);
  if (baseUrl === undefined || xafFile === undefined) throw new SessionFailure("usage: session.js BASE_URL XAF_FILE");
  const session = await signIn(baseUrl);
  const api = createClient<paths>({ baseUrl, headers: { "X-Session-Id": session } });
  await setUpBooks(api);
  await book(api);
  await readBank(api);
  await report(api, xafFile);
  console.log("the first session completed through the generated client");
}

main().catch((failure: unknown) => {
  console.error(failure instanceof SessionFailure ? failure.message : failure);
  process.exit(1);
});
