-- wrk script: every request books a different balanced booking through POST /api/v1/journals/book,
-- so the near-duplicate search, the posting checks and the approval step all run but the
-- duplicate search never matches (amounts and dates differ per request and per thread).
--
--   wrk -t2 -c8 -d5s -s bench/book.lua -H 'x-session-id: ...' http://127.0.0.1:PORT/api/v1/journals/book \
--     [-- offset [relation [ID]]]
--
-- The optional offset moves every counter, so a second run on the same books books new amounts.
-- With "relation" both lines name relation ID (default R1) and the credit line an invoice of its
-- own, so the posting checks that read the relation's history (amount outlier, VAT consistency,
-- duplicate invoice) run too.

local threads = {}

function setup(thread)
  thread:set("thread_id", #threads)
  table.insert(threads, thread)
end

local counter = 0
local relation = false
local relation_id = "R1"
local template = '{"company_id":"default","id":0,"journal_id":"MEM","description":"Bench %d","period_number":%d,' ..
  '"fiscal_year":2024,"date":"%s","lines":[' ..
  '{"line_nr":1,"account_id":"4000","effective_date":"%s","description":"kosten","amount":"%s","debit_credit":"Debit"%s},' ..
  '{"line_nr":2,"account_id":"1600","effective_date":"%s","description":"crediteur","amount":"%s","debit_credit":"Credit"%s}]}'

function init(args)
  wrk.headers["Content-Type"] = "application/json"
  counter = (tonumber(args[1]) or 0) + (thread_id or 0) * 10000000
  relation = args[2] == "relation"
  relation_id = args[3] or relation_id
end

function request()
  counter = counter + 1
  local month = counter % 12 + 1
  local date = string.format("2024-%02d-%02d", month, counter % 28 + 1)
  local amount = string.format("%d.%02d", 100 + math.floor(counter / 100), counter % 100)
  local debit, credit = "", ""
  if relation then
    debit = string.format(',"relation_id":"%s"', relation_id)
    credit = string.format(',"relation_id":"%s","invoice_ref":"B%d"', relation_id, counter)
  end
  local body = string.format(template, counter, month, date, date, amount, debit, date, amount, credit)
  return wrk.format("POST", nil, nil, body)
end
