// A MariaDB server seeded by the given SQL and a PostgreSQL server, started once for a test
// program and stopped at its end. A PostgreSQL that cannot start leaves `postgres` null and says
// why in `postgresProblem`.
#pragma once

#include <gtest/gtest.h>

#include "mariadbserver.h"
#include "postgresserver.h"

inline PostgresServer *postgres = nullptr;
inline QString postgresProblem;

class ServerEnvironment : public ::testing::Environment
{
public:
    explicit ServerEnvironment(const char *aMariaSeed) : mariaSeed(aMariaSeed) {}
    void SetUp() override
    {
        SharedMariaDB::Start(mariaSeed);
        postgres = new PostgresServer;
        if (!postgres->Start(postgresProblem)) {
            delete postgres;
            postgres = nullptr;
        }
    }
    void TearDown() override
    {
        SharedMariaDB::Stop();
        if (postgres)
            postgres->Stop();
        delete postgres;
        postgres = nullptr;
    }

private:
    const char *mariaSeed;
};
