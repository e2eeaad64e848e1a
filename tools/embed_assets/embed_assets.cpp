// Placeholder until the generator lands: writes an empty table.
#include <fstream>
int main(int argc, char** argv) {
    std::ofstream out(argv[2]);
    out << "// generated\n";
    return 0;
}
