#pragma once
// Placeholder until the splash window is built.
