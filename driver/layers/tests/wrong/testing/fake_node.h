#pragma once

struct FakeNode {};
