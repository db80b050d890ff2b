import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { ArrowLeft } from "lucide-react";
import { Button } from "./ui/Button";
import { classNames } from "./ui/classNames";

export interface PageShellProps {
  title: string;
  subtitle?: string;
  /** Route path the back button goes to, adding a history entry. */
  backTo: string;
  backLabel?: string;
  /** Maximum width of the column as a width class, written out in full ("max-w-3xl"). */
  width?: `max-w-${string}`;
  children?: ReactNode;
}

export function PageShell({
  title,
  subtitle,
  backTo,
  backLabel = "Back",
  width = "max-w-5xl",
  children,
}: PageShellProps) {
  const navigate = useNavigate();
  return (
    <div className="min-h-screen bg-linear-to-b from-slate-100 to-slate-200 p-6">
      <div className={classNames("mx-auto", width)}>
        <div className="mb-6 flex items-center">
          <Button variant="outline" className="gap-2" onClick={() => navigate(backTo)}>
            <ArrowLeft />
            {backLabel}
          </Button>
        </div>
        <div className="mb-6 space-y-1">
          <h1 className="text-3xl font-bold text-slate-800">{title}</h1>
          {subtitle && <p className="text-base text-muted-foreground">{subtitle}</p>}
        </div>
        {children}
      </div>
    </div>
  );
}
