// norvo: the command-line client of the transfer service (src/client/).
#include "client/Client.h"

int main(int argc, char** argv) { return norvo::client::RunClient(argc, argv); }
