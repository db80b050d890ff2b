import { Component, type ErrorInfo, type ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { Button } from "@/components/ui/Button";
import { fullPageLoad } from "./fullPageLoad";

interface Props {
  children?: ReactNode;
}

interface State {
  caught: { error: unknown } | null;
}

function messageOf(error: unknown): string {
  if (typeof error === "object" && error !== null && "message" in error) {
    const { message } = error as { message: unknown };
    if (typeof message === "string") return message;
  }
  return "";
}

/** Replaces everything inside it with a recovery screen when a screen fails while drawing. */
export class ScreenErrorGuard extends Component<Props, State> {
  state: State = { caught: null };

  static getDerivedStateFromError(error: unknown): State {
    return { caught: { error } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Unhandled UI error:", error, info.componentStack);
  }

  render() {
    const { caught } = this.state;
    if (!caught) return this.props.children;
    return (
      <div className="flex min-h-screen items-center justify-center bg-slate-100 p-6">
        <div className="w-full max-w-md space-y-4 text-center">
          <TriangleAlert className="mx-auto size-10 text-amber-500" />
          <h1 className="text-xl font-semibold text-slate-800">Something went wrong</h1>
          <p className="text-sm text-slate-600 wrap-break-word">{messageOf(caught.error)}</p>
          <p className="text-xs text-muted-foreground">
            Your saved data is safe. Go back to the main menu and try again.
          </p>
          {/* A full load rather than a route change: every state held in memory goes with it,
              and the start-up runs again. */}
          <Button onClick={() => fullPageLoad("/")}>Back to Main Menu</Button>
        </div>
      </div>
    );
  }
}
