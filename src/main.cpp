#include "ui/shell/QuillmereApp.h"

int main(int argc, char** argv)
{
    return quillmere::QuillmereApp::run(argc, argv);
}
