#pragma once
// A test with the sample release on disk and the real update server to serve it on loopback.

#include <string>

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"
#include "update/tests/test_support.h"

namespace vqtts::test {

class TReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeSampleRelease(temp.Path(""), sample)); }

  // Serves the release signed with keyFile (empty: unsigned) on port (0: a free one) and points
  // this process's update connection at it.
  void StartServer(const std::string& keyFile, int port = 0) {
    const std::string log = temp.Path("server" + std::to_string(++serverStarts) + ".log");
    ASSERT_TRUE(server.Start(release, keyFile, log, {}, port)) << server.Log();
    server.PointClientsHere();
  }

  TTempFolder temp;
  TSampleRelease sample;
  const TSigningKeys& keys = sample.Keys;
  const std::string &release = sample.Release, &program = sample.Program, &data = sample.Data;
  TUpdateServerProcess server;
  int serverStarts = 0;
};

}  // namespace vqtts::test
