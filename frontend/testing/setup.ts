import { afterEach } from "vitest";

// Files of pure logic run in the node environment, without a page: only a page has anything
// to clean up, and only then is the DOM testing library loaded.
afterEach(async () => {
  if (typeof document === "undefined") return;
  const { cleanup } = await import("@testing-library/react");
  cleanup();
});
