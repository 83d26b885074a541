#include "app/run_app.hpp"

int main() { mq::run_app(); }
