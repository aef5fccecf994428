// The entry of the `mendavor` server: everything happens in run_server.
#include "server/run_server.h"

int main() { return mendavor::server::run_server(); }
