// One instance per user and name holds the guard; later instances reach it
// through its socket, and a guard whose holder died is free again.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/process.h"
#include "tests/platform/process_test_support.h"

namespace instance_guard_test {

class InstanceGuardTest : public ProcessFolderTest {
 protected:
  void SetUp() override {
    ProcessFolderTest::SetUp();
    SetVariable("XDG_RUNTIME_DIR", MakeFolder("run", 0700));
    name_ = "Guard Test " + std::to_string(getpid());
  }
  void TearDown() override {
    PlatformReleaseInstance();
    ProcessFolderTest::TearDown();
  }
  std::string SocketPath() const { return root_ + "/run/" + name_ + ".sock"; }

  // Sends raw bytes to the guard's socket, as a stranger would.
  void SendRaw(const void* bytes, size_t count) {
    int sender = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath().c_str());
    EXPECT_EQ(sendto(sender, bytes, count, 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(count));
    close(sender);
  }

  std::string name_;
};

TEST_F(InstanceGuardTest, TheFirstClaimHoldsAndLaterClaimsFindIt) {
  EXPECT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kFirst);
  EXPECT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kOtherRunning);
  PlatformReleaseInstance();
  EXPECT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kFirst);
}

TEST_F(InstanceGuardTest, MessagesArriveInOrder) {
  ASSERT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kFirst);
  EXPECT_TRUE(PlatformSendToInstance(name_.c_str(), 1, 0));
  EXPECT_TRUE(PlatformSendToInstance(name_.c_str(), 3, 0xFFFFFFFEu));
  uint32_t message = 0, parameter = 0;
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, 1u);
  EXPECT_EQ(parameter, 0u);
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, 3u);
  EXPECT_EQ(parameter, 0xFFFFFFFEu);
  EXPECT_FALSE(PlatformReceiveFromInstance(&message, &parameter));
}

TEST_F(InstanceGuardTest, DatagramsOfTheWrongShapeAreDropped) {
  ASSERT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kFirst);
  const uint8_t shortOne[] = {'V', 'e', 'm', 'o', 0, 0, 0, 2};
  SendRaw(shortOne, sizeof shortOne);
  uint8_t longOne[200];
  std::memset(longOne, 0, sizeof longOne);
  std::memcpy(longOne, "Vemo", 4);
  SendRaw(longOne, sizeof longOne);
  const uint8_t wrongTag[] = {'X', 'e', 'm', 'o', 0, 0, 0, 2, 0, 0, 0, 5};
  SendRaw(wrongTag, sizeof wrongTag);
  EXPECT_TRUE(PlatformSendToInstance(name_.c_str(), 2, 9));

  uint32_t message = 0, parameter = 0;
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, 2u);
  EXPECT_EQ(parameter, 9u);
  EXPECT_FALSE(PlatformReceiveFromInstance(&message, &parameter));
}

TEST_F(InstanceGuardTest, NothingIsDeliveredWithoutAHolder) {
  EXPECT_FALSE(PlatformSendToInstance(name_.c_str(), 1, 0));
  uint32_t message = 0, parameter = 0;
  EXPECT_FALSE(PlatformReceiveFromInstance(&message, &parameter));
}

TEST_F(InstanceGuardTest, AnotherProcessFindsTheHolderAndTellsIt) {
  ASSERT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kFirst);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool found = PlatformClaimInstance(name_.c_str()) == PlatformInstanceClaim::kOtherRunning;
    bool told = PlatformSendToInstance(name_.c_str(), 2, 7);
    _exit(found && told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  uint32_t message = 0, parameter = 0;
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, 2u);
  EXPECT_EQ(parameter, 7u);
}

TEST_F(InstanceGuardTest, TheGuardOfADeadHolderIsFreeAgain) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Dies holding the guard, leaving its socket behind.
    _exit(PlatformClaimInstance(name_.c_str()) == PlatformInstanceClaim::kFirst ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(access(SocketPath().c_str(), F_OK), 0);

  ASSERT_EQ(PlatformClaimInstance(name_.c_str()), PlatformInstanceClaim::kFirst);
  EXPECT_TRUE(PlatformSendToInstance(name_.c_str(), 1, 0));
  uint32_t message = 0, parameter = 0;
  EXPECT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
}

TEST_F(InstanceGuardTest, ANameIsNeverAPath) {
  std::string name = "../escape/" + name_;
  ASSERT_EQ(PlatformClaimInstance(name.c_str()), PlatformInstanceClaim::kFirst);
  EXPECT_EQ(access((root_ + "/run/.._escape_" + name_ + ".lock").c_str(), F_OK), 0);
  EXPECT_FALSE(PlatformClaimInstance("") == PlatformInstanceClaim::kFirst);
}

}  // namespace instance_guard_test
