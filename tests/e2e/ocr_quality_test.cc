// OCR quality on the committed rendered set (tests/fixtures/ocr/set), through the real programs:
// the OCR service reads the clean and the rotated pages (asked as the main program asks it), and
// the main program's extract route, with the service as its engine, finds the fields of the
// clean documents. The floors hold what the readers achieve today, so a change that reads worse
// fails; the measured figures are printed each run.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/ocr_quality.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"

namespace mendavor::testing::ocr_quality {
namespace {

const fs::path kModels = PIRVO_MODELS_DIR;
const fs::path kSet = fs::path(MENDAVOR_SOURCE_DIR) / "tests" / "fixtures" / "ocr" / "set";

bool models_present() {
  return fs::exists(kModels / "text-detection.traineddata") && fs::exists(kModels / "text-recognition.traineddata");
}

std::vector<Sample> samples_of(const std::vector<Sample>& set, std::string_view variant) {
  std::vector<Sample> chosen;
  for (const Sample& sample : set) {
    if (sample.variant == variant) chosen.push_back(sample);
  }
  return chosen;
}

// The ruler itself: white space counts as one space wherever it is, a character is a code point,
// and supplier names compare without case and punctuation.
TEST(OcrQualityMeasures, ErrorRatesAndSupplierNames) {
  struct Case {
    std::string_view truth, read;
    std::size_t character_errors, characters, word_errors, words, unordered_word_errors;
  };
  const Case cases[] = {
      {"Totaal  EUR 12,50\nPin 12,50\n", " Totaal EUR 12,50 Pin\t12,50", 0, 26, 0, 5, 0},
      {"Totaal EUR 12,50", "Totaal EUR 12.50", 1, 16, 1, 3, 1},
      {"Totaal EUR 12,50", "TotaalEUR 12,50", 1, 16, 2, 3, 2},
      {"Totaal € 12,50", "Totaal 12,50", 2, 14, 1, 3, 1},
      {"Pin 12,50", "", 9, 9, 2, 2, 2},
      {"Pin", "Pin 12,50 extra", 12, 3, 2, 1, 2},
      // The amounts read after their labels: every word read right, in another order.
      {"TOTAAL 12,50\nPin 12,50", "TOTAAL\nPin\n12,50\n12,50", 8, 22, 2, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    const ErrorCount characters = character_errors(c.truth, c.read);
    const ErrorCount words = word_errors(c.truth, c.read);
    EXPECT_EQ(characters.errors, c.character_errors);
    EXPECT_EQ(characters.length, c.characters);
    EXPECT_EQ(words.errors, c.word_errors);
    EXPECT_EQ(words.length, c.words);
    EXPECT_EQ(unordered_word_errors(c.truth, c.read).errors, c.unordered_word_errors);
  }
  EXPECT_EQ(supplier_key("Bakkerij  de Vries B.V."), supplier_key("BAKKERIJ DE VRIES B V"));
  EXPECT_NE(supplier_key("Bakkerij de Vries B.V."), supplier_key("Bakkerij de Vries"));
}

TEST(OcrQualityEndToEnd, TheServiceReadsEveryVariantAndTheExtractRouteFindsTheFields) {
  if (!models_present()) MENDAVOR_SKIP_WITHOUT_TOOL() << "no traineddata in " << kModels;
  const std::vector<Sample> set = load_set(kSet);
  ASSERT_EQ(set.size(), 48u) << kSet;

  TempDir service_folder, main_folder;
  OcrService service(PIRVO_SERVER_BINARY, kModels, service_folder.path());
  ASSERT_TRUE(service.ready()) << service.process().stderr_text();
  const std::string query = query_the_main_program_sends(MENDAVOR_BINARY, set.front().image);

  // Over all pages of a variant: the character error rate, and the word error rate whatever the
  // order (misread words alone, not an amount column read after its labels).
  struct ReadFloor {
    std::string_view variant;
    double most_cer, most_unordered_wer;
  };
  const ReadFloor floors[] = {
      {"clean", 0.02, 0.04},      {"rotated", 0.03, 0.05},      {"photo", 0.05, 0.08},
      {"noise_blur", 0.03, 0.05}, {"low_contrast", 0.02, 0.04}, {"jpeg40", 0.02, 0.04},
  };
  for (const ReadFloor& floor : floors) {
    ErrorCount characters, words, unordered_words;
    for (const Sample& sample : samples_of(set, floor.variant)) {
      auto text = service.read(sample.image, query);
      ASSERT_TRUE(text) << sample.image << ": " << text.error();
      characters += character_errors(sample.text, *text);
      words += word_errors(sample.text, *text);
      unordered_words += unordered_word_errors(sample.text, *text);
    }
    std::printf("pirvo_server /v1/ocr (query \"%s\") on %s pages: CER %.3f, WER %.3f, unordered WER %.3f\n",
                query.c_str(), std::string(floor.variant).c_str(), characters.rate(), words.rate(),
                unordered_words.rate());
    EXPECT_LT(characters.rate(), floor.most_cer) << floor.variant;
    EXPECT_LT(unordered_words.rate(), floor.most_unordered_wer) << floor.variant;
  }

  MainProgram main_program(MENDAVOR_BINARY, main_folder.path());
  ASSERT_TRUE(main_program.ready()) << main_program.process().stderr_text();
  ASSERT_TRUE(main_program.use_service(service.url()));
  // The fields through the extract route: of the 8 documents, at least `least` right each.
  struct FieldFloor {
    std::string_view variant;
    int least;
  };
  for (const FieldFloor& floor : {FieldFloor{"clean", 7}, FieldFloor{"photo", 6}}) {
    int date = 0, total = 0, vat = 0, supplier = 0, all = 0;
    const std::vector<Sample> samples = samples_of(set, floor.variant);
    for (const Sample& sample : samples) {
      auto answer = main_program.extract(sample.image);
      ASSERT_TRUE(answer) << sample.image << ": " << answer.error();
      const FieldsRight right = check_fields(sample.fields, *answer);
      date += right.date;
      total += right.total;
      vat += right.vat;
      supplier += right.supplier;
      all += right.all();
    }
    std::printf("extract route on %zu %s documents, right: date %d, total %d, VAT %d, supplier %d, all four %d\n",
                samples.size(), std::string(floor.variant).c_str(), date, total, vat, supplier, all);
    EXPECT_GE(all, floor.least) << floor.variant;
  }
}

}  // namespace
}  // namespace mendavor::testing::ocr_quality
