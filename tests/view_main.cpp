#include "view_env.h"

static ::testing::Environment* const ViewEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewAppEnvironment);
