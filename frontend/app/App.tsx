import { useCallback, useEffect, useRef, useState } from "react";
import { BrowserRouter } from "react-router";
import { CircleAlert, LoaderCircle } from "lucide-react";
import { Button } from "@/components/ui/Button";
import { editionName } from "@/store/editionName";
import { AppRoutes } from "./AppRoutes";
import { ScreenErrorGuard } from "./ScreenErrorGuard";
import { UpdateProvider } from "@/updates";
import { SettingsProvider, ensureSchema, errorMessage, loadSettings, type Settings } from "@/store";

type Startup =
  | { state: "loading" }
  | { state: "ready"; settings: Settings }
  | { state: "error"; message: string };

export default function App() {
  const [startup, setStartup] = useState<Startup>({ state: "loading" });

  const initialise = useCallback(async () => {
    setStartup({ state: "loading" });
    try {
      await ensureSchema();
      const settings = await loadSettings();
      setStartup({ state: "ready", settings });
    } catch (error) {
      console.error("Startup failed:", error);
      setStartup({ state: "error", message: errorMessage(error) });
    }
  }, []);

  // Once per page load, also when a development double mount replays effects.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    document.title = editionName;
    void initialise();
  }, [initialise]);

  if (startup.state === "loading") return <WaitingScreen />;
  if (startup.state === "error") {
    return <FailureScreen message={startup.message} onRetry={() => void initialise()} />;
  }
  return (
    <ScreenErrorGuard>
      <UpdateProvider>
        <SettingsProvider initial={startup.settings}>
          <BrowserRouter>
            <AppRoutes />
          </BrowserRouter>
        </SettingsProvider>
      </UpdateProvider>
    </ScreenErrorGuard>
  );
}

function WaitingScreen() {
  return (
    <div className="flex min-h-screen items-center justify-center gap-2 bg-slate-100 text-slate-500">
      <LoaderCircle className="size-5 animate-spin" />
      <span>{`Starting ${editionName}…`}</span>
    </div>
  );
}

function FailureScreen({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-slate-100 p-6">
      <div className="w-full max-w-md space-y-4 text-center">
        <CircleAlert className="mx-auto size-10 text-red-500" />
        <h1 className="text-xl font-semibold text-slate-800">Could not open the database</h1>
        <p className="text-sm text-slate-600 wrap-break-word">{message}</p>
        <Button onClick={onRetry}>Try again</Button>
      </div>
    </div>
  );
}
