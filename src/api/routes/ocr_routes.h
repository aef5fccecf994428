// The OCR module under /api/v1/ocr: GET /status (is receipt OCR on, can Tesseract run), POST
// /extract (the text, receipt fields and supplier-rule suggestion of one uploaded receipt), and
// the supplier rules: POST /learn, GET /rules, DELETE /rules, POST /rules/dismiss.
#pragma once

namespace mendavor::api {

class Router;

void mount_ocr(Router& router);

}  // namespace mendavor::api
