// pirvo_server: the OCR service program.
#include "service.h"

int main(int argc, char** argv) {
  return pirvo::service_program_main(argc, argv);
}
