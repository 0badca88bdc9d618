// Creates a Kestrova database file at the given path with the program's own schema and
// migrations, so end-to-end scenarios can seed rows with sqlite3 before the program starts.
// An existing file is opened and upgraded like the program would.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "database/app_database.hpp"
#include "platform/run.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE_FILE\n", argv[0]);
        return 2;
    }
    try {
        std::filesystem::path file(argv[1]);
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        auto db = ksv::AppDatabase::forPath(file);
        // The first statement opens the file, which creates or upgrades the schema.
        ksv::runUntilComplete(db->run([](ksv::Tx&) {}));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cannot create %s: %s\n", argv[1], e.what());
        return 1;
    }
}
