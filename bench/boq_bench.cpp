// Median time of boq_create_project with 1,000 panel lines and of boq_load_project of it, through the
// command registry, against a private copy of boq.db.
//
// usage: boq_bench [RUNS]
//   The database copied is $MORVEX_BOQ_DB when set, otherwise the boq.db that the program itself
//   would find from this executable (build/resources/boq.db).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/registry.hpp"
#include "db/store_search.hpp"
#include "json/json.hpp"

namespace fs = std::filesystem;
using namespace morvex;

namespace {

struct Answer {
    bool ok = false;
    std::string text;
};

// Sends one command through a dispatcher built for this call and returns its reply; args is copied
// into the request, so callers can reuse it.
Answer call(const fs::path& exe, const std::string& name, const json::Value& args) {
    Answer a;
    framework::CommandRequest req;
    req.name = name;
    req.payload.data = args;
    // The lambda writes to the local a by reference, so the reply has to come before this function
    // returns.
    req.responder = framework::Responder([&](bool ok, std::string text) {
        a.ok = ok;
        a.text = std::move(text);
    });
    static ThreadTaskPool pool(2);  // no store command runs on it
    commands::CommandDispatcher(pool, exe).dispatch_command(std::move(req));
    return a;
}

// Sorts a copy, so the caller's samples keep their order, and picks index size / 2: 10 of 21
// samples, the upper middle of an even count. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Zero, negative or non-numeric text gives one run, which keeps the sample vectors non-empty
    // for median.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    fs::path source;
    if (const char* env = std::getenv("MORVEX_BOQ_DB")) {
        source = env;
    } else {
        auto found = db::find_store_file(db::kBoqStore);
        if (!found.ok()) {
            std::fprintf(stderr, "boq_bench: %s (set MORVEX_BOQ_DB)\n", found.error().c_str());
            return 1;
        }
        source = *found;
    }

    // mkdtemp replaces the X characters in place, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "morvex-boq-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(tmpl.data());
    fs::create_directories(root / "bin" / "resources");
    fs::copy_file(source, root / "bin" / "resources" / "boq.db");
    // No app file is created here: only the path is passed on, placed so that resources/boq.db
    // lies beside it.
    const fs::path exe = root / "bin" / "app";

    const char* materials[] = {"LDSP_16_white", "LDSP_18_white", "MDF_16", "DVP_3"};
    json::Value panels = json::Value::array();
    // Remainders vary the lines repeatably: i = 0 gives LDSP_16_white, 400 x 300, quantity 1,
    // edges 1000; i = 999 gives DVP_3, 899 x 499, quantity 1, edges 1111.
    for (int i = 0; i < 1000; ++i) {
        panels.push_back({{"panel_type", "shelf"},
                          {"material_code", materials[i % 4]},
                          {"width", 400 + i % 500},
                          {"depth", 300 + i % 200},
                          {"thickness", 16},
                          {"quantity", 1 + i % 3},
                          {"edge_pattern", i % 2 ? "1111" : "1000"}});
    }
    json::Value create = {
        {"userId", "bench"}, {"name", "bench"}, {"panels", panels}, {"hardware", json::Value::array()}};

    std::vector<double> create_ms, load_ms;
    std::string last_id;
    int status = 0;
    for (int r = 0; r < runs && status == 0; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        Answer created = call(exe, "boq_create_project", create);
        auto t1 = std::chrono::steady_clock::now();
        if (!created.ok) {
            std::fprintf(stderr, "boq_create_project: %s\n", created.text.c_str());
            status = 1;
            break;
        }
        // The create reply's text is the new project's id in decimal, which stoll turns into a
        // number inside the timed load.
        Answer loaded = call(exe, "boq_load_project", json::Value{{"projectId", std::stoll(created.text)}});
        auto t2 = std::chrono::steady_clock::now();
        if (!loaded.ok) {
            std::fprintf(stderr, "boq_load_project: %s\n", loaded.text.c_str());
            status = 1;
            break;
        }
        create_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        load_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    if (status == 0) {
        std::printf("boq_create_project, 1000 panel lines: median %.2f ms over %d runs\n", median(create_ms), runs);
        std::printf("boq_load_project of it:              median %.2f ms over %d runs\n", median(load_ms), runs);
    }
    // A failed run breaks out of the loop instead of returning, so the copy is removed then too;
    // the error code keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
