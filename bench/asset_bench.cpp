// Median time of answering one request of the application's scheme from the embedded pages:
// the pages' main script (/assets/index-*.js) and /index.html. Each answer decompresses its
// asset, so the figures are what a page load pays per file.
//
// usage: asset_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "framework/assets.hpp"

using namespace morvex;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The key of the main script: "/assets/index-" + hash + ".js".
std::string main_script_key(const framework::PageAssetSet& set) {
    for (const auto& a : set.assets) {
        const std::string& k = a.key;
        if (k.rfind("/assets/index-", 0) == 0 && k.size() > 3 && k.compare(k.size() - 3, 3, ".js") == 0) return k;
    }
    return {};
}

// Returns false when the request is not answered with 200.
bool measure(const framework::PageAssetProvider& provider, const std::string& key, int runs) {
    const std::string url = std::string(config::kAppOrigin) + key;
    std::vector<double> us;
    std::size_t bytes = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const framework::AssetResponse answer = framework::serve_asset(provider, url, config::kAppOrigin);
        const auto t1 = std::chrono::steady_clock::now();
        if (answer.status != 200) {
            std::fprintf(stderr, "asset_bench: %s answered %d\n", url.c_str(), answer.status);
            return false;
        }
        bytes = answer.body.size();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::printf("serve_asset %-32s %9zu bytes: median %9.1f us over %d runs\n", key.c_str(), bytes, median(us), runs);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
    framework::PageAssetSet set = framework::embedded_page_assets();
    const std::string script = main_script_key(set);
    if (script.empty()) {
        std::fprintf(stderr, "asset_bench: no /assets/index-*.js among the embedded pages\n");
        return 1;
    }
    const framework::PageAssetProvider provider(std::move(set));
    return measure(provider, script, runs) && measure(provider, "/index.html", runs) ? 0 : 1;
}
