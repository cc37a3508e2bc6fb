#include "app/update_korvex_app.h"

int main(int argc, char** argv)
{
    korvex::CUpdateKorvexApp app(argc, argv);
    return app.Run();
}
