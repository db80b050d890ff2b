// Renders one screen at its route inside a memory router, with stand-ins for the routes it
// leads to, as the application shell would show it.
import type { JSXElementConstructor, ReactElement, ReactNode } from "react";
import { render } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from "react-router";
import { SettingsProvider, type Settings } from "@/store";

export interface RouteOptions {
  /** The screen's path; its history entry is the current one. */
  path: string;
  /** The navigation state of the screen's entry. */
  state?: unknown;
  /** The paths of the history entries before the screen's. */
  history?: string[];
  /** Other routes: what each path shows; a text shows a `RouteProbe` of that name. */
  routes?: Record<string, ReactNode>;
  /** The preferences of a `SettingsProvider` around the router; none when absent. */
  settings?: Settings;
  /** Drawn around everything, e.g. an update provider. */
  wrapper?: JSXElementConstructor<{ children: ReactNode }>;
}

/**
 * Stands in for a screen a route leads to: its name as the heading, its navigation state as
 * JSON under the test id "route-state", and a "history back" button.
 */
export function RouteProbe({ name }: { name: string }) {
  const { state } = useLocation();
  const navigate = useNavigate();
  return (
    <>
      <h1>{name}</h1>
      <pre data-testid="route-state">{JSON.stringify(state ?? null)}</pre>
      <button type="button" onClick={() => navigate(-1)}>
        history back
      </button>
    </>
  );
}

export function renderRoute(
  screen: ReactElement,
  { path, state, history = [], routes = {}, settings, wrapper }: RouteOptions,
) {
  const entries = [...history, { pathname: path, state }];
  const router = (
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <Routes>
        {Object.entries(routes).map(([routePath, element]) => (
          <Route
            key={routePath}
            path={routePath}
            element={typeof element === "string" ? <RouteProbe name={element} /> : element}
          />
        ))}
        <Route path={path} element={screen} />
      </Routes>
    </MemoryRouter>
  );
  const tree = settings ? <SettingsProvider initial={settings}>{router}</SettingsProvider> : router;
  return render(tree, { wrapper });
}

/** The navigation state a `RouteProbe` shows. */
export function probedState(): unknown {
  const shown = document.querySelector('[data-testid="route-state"]');
  if (!shown) throw new Error("no route probe is shown");
  return JSON.parse(shown.textContent ?? "null");
}
