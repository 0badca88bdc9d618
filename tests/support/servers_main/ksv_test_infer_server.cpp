// Starts the tests' inference service (support/day_generation_fixture.hpp: it answers every plan
// it is sent on every asked day as due) on 127.0.0.1 at a free port, prints its URL as one JSON
// line, {"inferServer": "http://127.0.0.1:<port>/"}, and runs until SIGTERM or SIGINT, until
// standard input closes, or until its parent process ends. End-to-end scenarios write the URL
// into the inference server's row of the program's database before they start it.
#include <iostream>

#include "support/day_generation_fixture.hpp"
#include "support/servers_main/server_process.hpp"

int main(int argc, char**) {
    if (argc != 1) {
        std::cerr << "usage: ksv_test_infer_server\n";
        return 2;
    }
    if (!ksv::test::bindServerProcessToParent()) return 0;

    ksv::test::FakeInferService service;
    ksv::test::runServerProcess({{"inferServer", service.server.url("/")}});
    return 0;
}
