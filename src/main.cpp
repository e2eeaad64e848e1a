#include "app/run_application.hpp"

int main(int argc, char** argv) { morvex::app::run_application(argc, argv); }
