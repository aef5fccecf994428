// Small PDF files for the OCR tests: a text page from the project's PDF writer, hand-built
// documents whose image streams carry given filters and bytes, and Flate-compressed bombs (text, cross-reference).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "pdf/pdf_document.h"

namespace mendavor::ocr_client::testing {

inline std::string pdf_of(const std::vector<std::string>& objects);

// A one-page PDF with `text` on it, from the project's writer.
inline std::string text_pdf(std::string_view text) {
  auto doc = pdf::PdfDocument::create();
  doc->add_page(pdf::kA4);
  doc->text(pdf::mm(20), pdf::mm(270), text, pdf::Font::Helvetica, 12);
  return doc->save().value_or("");
}

struct ImageStream {
  std::string_view subtype = "/Image";
  std::string filter = "/DCTDecode";  // the /Filter value as PDF text
  std::string bytes;                  // stored as is
};

// A one-page PDF (without text) holding the image streams as objects 4, 5, ... in order, with a
// correct cross-reference table.
inline std::string image_pdf(const std::vector<ImageStream>& images) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
  };
  for (const ImageStream& image : images) {
    objects.push_back(
        fmt::format("<< /Type /XObject /Subtype {} /Width 1 /Height 1 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Filter {} /Length {} >>\nstream\n{}\nendstream",
                    image.subtype, image.filter, image.bytes.size(), image.bytes));
  }
  return pdf_of(objects);
}

// A one-page PDF whose content stream, Flate-compressed, holds `operators` text-showing
// operators of 64 letters each: a few hundred kilobytes that grow to gigabytes of text objects
// in a reader without limits.
inline std::string flate_text_bomb_pdf(std::size_t operators) {
  std::string content = "BT /F1 1 Tf\n";
  const std::string show = "(" + std::string(64, 'A') + ") Tj\n";
  content.reserve(content.size() + operators * show.size() + 3);
  for (std::size_t i = 0; i < operators; ++i) content += show;
  content += "ET";
  uLongf size = compressBound(content.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
            content.size(), 9);
  packed.resize(size);
  return pdf_of({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
      fmt::format("<< /Length {} /Filter /FlateDecode >>\nstream\n{}\nendstream", packed.size(), packed),
  });
}

// A one-page PDF whose cross-reference stream, Flate-compressed, decodes to `decoded_mib` MiB of
// zeros: about a kilobyte per MiB, which a reader that decodes the table whole holds in memory at
// once. Every MiB of zeros deflates (raw, flushed fully) to the same bytes, so the stream is that
// block repeated, framed as a zlib stream.
inline std::string xref_stream_bomb_pdf(std::size_t decoded_mib) {
  const std::string zeros(1 << 20, '\0');
  std::string block(compressBound(zeros.size()), '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(block.data());
  z.avail_out = static_cast<uInt>(block.size());
  deflate(&z, Z_FULL_FLUSH);
  block.resize(block.size() - z.avail_out);
  deflateEnd(&z);

  std::string stream = "\x78\x9c";  // the zlib header
  stream.reserve(2 + block.size() * decoded_mib + 6);
  for (std::size_t i = 0; i < decoded_mib; ++i) stream += block;
  stream += std::string("\x03\x00", 2);  // an empty last block
  // Adler-32 of n zeros: the first sum stays 1, the second counts the bytes.
  const std::uint32_t adler = (static_cast<std::uint32_t>((decoded_mib << 20) % 65521) << 16) | 1;
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<char>((adler >> shift) & 0xFF));

  std::string out = "%PDF-1.5\n";
  const std::string_view objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
  };
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  out +=
      fmt::format("4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length {} >>\nstream\n",
                  stream.size());
  out += stream;
  out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
  return out;
}

// The objects as a PDF with a correct cross-reference table, object 1 its catalogue.
inline std::string pdf_of(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

}  // namespace mendavor::ocr_client::testing
